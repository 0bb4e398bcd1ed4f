plain notes, not colours
