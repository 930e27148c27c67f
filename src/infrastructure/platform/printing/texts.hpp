#pragma once
// The texts the print spooler's adapter raises.
#define TALVIK_TEXT_GROUP spooler
#define TALVIK_TEXT_FILE "infrastructure/platform/printing/texts.inc"
#include "core/text_group.inc"
