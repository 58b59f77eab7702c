#pragma once
// Shows a web address in the user's default browser.

#include <string>

namespace trovik::platform {

class LinkOpener {
public:
    virtual ~LinkOpener() = default;
    virtual void open(const std::string& url) = 0;
};

// Starts the desktop's opener with the address as its only argument (no shell involved).
LinkOpener& system_link_opener();

}  // namespace trovik::platform
