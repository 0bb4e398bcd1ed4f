// A growing list of texture file names. The names and the array are engine heap memory
// (tvk_malloc/tvk_realloc); whoever receives the list frees both.
#pragma once

struct tvkRT_texture_list {
    char** names = nullptr;
    int count = 0;
};

// Frees every name and the array, and leaves the list empty.
void tvkRT_texture_list_free(tvkRT_texture_list* list);
