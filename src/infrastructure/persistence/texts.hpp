#pragma once
// The texts the database layer raises.
#define TALVIK_TEXT_GROUP persistence
#define TALVIK_TEXT_FILE "infrastructure/persistence/texts.inc"
#include "core/text_group.inc"
