// The application object of the core tests and the per-user folders they write into.
#pragma once
#include <QString>

// The folder that stands in for the user's data and settings folders (a fresh one per test
// program; a death test's child process shares its parent's).
QString testHomeFolder();
