#pragma once
// The texts money paid out of the drawer raises: to a supplier, or taken by the owner.
#define TALVIK_TEXT_GROUP drawer_supplier
#define TALVIK_TEXT_FILE "application/drawer_supplier/texts.inc"
#include "core/text_group.inc"
