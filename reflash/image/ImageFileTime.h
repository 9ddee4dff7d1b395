// The creation time of an image file in UTC, as the catalogue records it.
#pragma once

#include <string>

#include "reflash/image/ImageCatalog.h"

// All zero when the file cannot be looked up.
CatalogTime ImageFileCreationTime(const std::string& path);
