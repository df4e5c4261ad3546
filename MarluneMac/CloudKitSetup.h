#pragma once

// Configures the cloud client kit's default application from the options file in the
// application's resource folder. Nothing is passed and nothing is returned; the outcome is the
// kit's own.
void configureCloudKit();
