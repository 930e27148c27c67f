#pragma once
// The texts the shift report raises.
#define TALVIK_TEXT_GROUP shift_report
#define TALVIK_TEXT_FILE "application/shift_report/texts.inc"
#include "core/text_group.inc"
