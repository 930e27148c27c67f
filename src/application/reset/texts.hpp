#pragma once
// The texts the reset of the trial data raises.
#define TALVIK_TEXT_GROUP reset
#define TALVIK_TEXT_FILE "application/reset/texts.inc"
#include "core/text_group.inc"
