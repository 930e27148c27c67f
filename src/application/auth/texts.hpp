#pragma once
// The texts the accounts, sign-in, PIN and screen services raise.
#define TALVIK_TEXT_GROUP auth
#define TALVIK_TEXT_FILE "application/auth/texts.inc"
#include "core/text_group.inc"
