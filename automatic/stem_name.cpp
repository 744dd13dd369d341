// The stem in front of every clip name: a site setting, read once per automatic.
#include "automatic/deckcue.h"

void Deckcue::readStemName() {
    stemName = objectSetting("deckcue_stem", "stemName");
    if (stemName == "") {
        stemName = "ZiD_Rot_";
        // The message has always spelled the default this way; sites grep for it.
        log.logWrite("Object entry for \"deckcue_stem\" not found. Using default stem name \"ZiD_RoT_\"");
    }
}
