#pragma once

class QPushButton;

// The flat 16-pixel folder button of the folder rows and the edit-folder dialog.
QPushButton* makeFolderButton();
