#pragma once
// The texts the link to Google Drive and the upload of a copy to it raise.
#define TALVIK_TEXT_GROUP gdrive
#define TALVIK_TEXT_FILE "infrastructure/cloud/gdrive/texts.inc"
#include "core/text_group.inc"
