#pragma once
// The texts the settings of the customer-facing screens raise.
#define TALVIK_TEXT_GROUP displays
#define TALVIK_TEXT_FILE "application/displays/texts.inc"
#include "core/text_group.inc"
