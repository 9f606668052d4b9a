// The user data of a store as text, to compare the device's store with its
// copies: waypoints (name and position), geocaches with their logs'
// finders, routes with their via points in order, tracks with their point
// count. Apart from the link's headers: the store and the link each have
// a stream class of the same name.
#pragma once

#include <string>

class ovnCRemoteAPI;

namespace uplift_test {

std::string DeviceStoreText(ovnCRemoteAPI* api);
// The local store "user1.uds" with its layout "uds.bin" in a PC folder.
std::string LocalStoreText(const std::u16string& folder);
// The device's own user-data layer writes its store under a device root;
// false when it is not built or fails.
bool DeviceLayerWrites(const std::string& root);
// The user tables' layout written into a host folder.
bool WriteUserLayout(const std::string& hostFolder, const std::string& file);

}  // namespace uplift_test
