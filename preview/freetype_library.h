#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H

namespace qvchart::preview {

// The one FreeType library of the process. It is never released: cairo may
// drop its last reference to a FreeType face after any object of ours has
// gone, and the face must not outlive its library.
FT_Library freeTypeLibrary();

}  // namespace qvchart::preview
