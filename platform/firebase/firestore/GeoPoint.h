#pragma once

namespace firebase::firestore {

// A latitude and longitude in degrees.
struct GeoPoint {
    double latitude = 0;
    double longitude = 0;
    bool operator==(const GeoPoint&) const = default;
};

} // namespace firebase::firestore
