#pragma once
// The texts the core itself raises.
#define TALVIK_TEXT_GROUP basic
#define TALVIK_TEXT_FILE "core/texts.inc"
#include "core/text_group.inc"
