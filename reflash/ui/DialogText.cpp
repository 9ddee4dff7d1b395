/*
 * Passes the id to LoadAppString and returns its text unchanged.
 */
#include "reflash/ui/DialogText.h"

#include "reflash/app/AppText.h"

std::string LoadProgramString(UINT id) {
    return LoadAppString(id);
}
