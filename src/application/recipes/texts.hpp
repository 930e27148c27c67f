#pragma once
// The texts the raw materials, recipes and the stock they consume raise.
#define TALVIK_TEXT_GROUP recipes
#define TALVIK_TEXT_FILE "application/recipes/texts.inc"
#include "core/text_group.inc"
