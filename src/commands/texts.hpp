#pragma once
// The texts the commands themselves answer with.
#define TALVIK_TEXT_GROUP commands
#define TALVIK_TEXT_FILE "commands/texts.inc"
#include "core/text_group.inc"
