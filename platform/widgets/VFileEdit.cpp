/*
 * Builds a plain QLineEdit and adds no behaviour of its own.
 */
#include "VFileEdit.h"

VFileEdit::VFileEdit(QWidget* parent) : QLineEdit(parent) {}
