// The host image's counterpart of the PE image's HII resource: the host image loader looks
// up this name and installs the list it points at on the image handle, as the firmware
// installs the resource's package list.
#include "strings/own_string_package.h"

extern "C" __attribute__((visibility("default"))) const UINT8 *const HostImageHiiPackageList =
    setup_gui::gOwnStringPackageList;
