#pragma once
// The texts the reports and their export raise.
#define TALVIK_TEXT_GROUP reports
#define TALVIK_TEXT_FILE "application/reports/texts.inc"
#include "core/text_group.inc"
