#pragma once
// The texts the promotions and their pricing raise.
#define TALVIK_TEXT_GROUP promotions
#define TALVIK_TEXT_FILE "application/promotions/texts.inc"
#include "core/text_group.inc"
