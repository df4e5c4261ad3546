/*
 * Passes the cloud kit setup straight through to the kit's own configuration call.
 */
#include "CloudKitSetup.h"

#include "firebase/kit/FirebaseKit.h"

void configureCloudKit()
{
    firebase::configureKit();
}
