#include "CloudKitSetup.h"

void configureCloudKit()
{
    // The kit's configure-default-application call goes here once the kit is part of the build.
}
