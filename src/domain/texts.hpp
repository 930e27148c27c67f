#pragma once
// The texts the domain's own rules raise: money, discounts and the PIN guard.
#define TALVIK_TEXT_GROUP domain
#define TALVIK_TEXT_FILE "domain/texts.inc"
#include "core/text_group.inc"
