#pragma once
// For tests only: the text that glGetString(GL_VENDOR) answers, "Stand-in OpenGL" unless set. The
// library never includes this header.

#include <string>

namespace WindowsStandIn {

__attribute__((visibility("default"))) void SetOpenGLVendor(std::string const& inVendor);

} // namespace WindowsStandIn
