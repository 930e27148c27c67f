#pragma once
// The texts the staff, attendance and payroll services raise.
#define TALVIK_TEXT_GROUP hr
#define TALVIK_TEXT_FILE "application/hr/texts.inc"
#include "core/text_group.inc"
