// The coordinate keyboard's 36 face files ("Buttons\Keyboard\" of the
// graphics folder) as our own plain art: flat faces one grid cell wide
// per width unit for a keyboard across the 240-pixel screen, PNGs and the
// one BMP the letter keys use. Any thread; writes files only.
#pragma once

#include <string>
#include <vector>

namespace kbskins {

// The faces' file names, the BMP first.
const std::vector<std::string>& SkinFileNames();

// The face height that fits the five upper key rows of a coordinate
// keyboard from `top` to `bottom` (its text box three lines of a font
// `fontHeight` high above them).
int FaceHeight(int top, int bottom, int fontHeight);

// Writes the build's rendered faces (art/art.manifest; `artFolder` holds
// NAME.png for each face, the BMP's as "b_KeyboardAlpha.png") into
// `folder`: the PNGs as RGB565 PNGs, the letter face as a 24-bit BMP.
// False with a message when a rendering is missing, is not `faceHeight`
// high or not as wide as its plain face, or a file cannot be written.
bool WriteCoordKeyboardArt(const std::string& artFolder, const std::string& folder, int faceHeight,
                           std::string* error);

// Writes every face but `leaveOut` into `folder` (a host folder, created
// when missing). False with a message when a file cannot be written.
bool WriteCoordKeyboardSkins(const std::string& folder, int faceHeight, const std::string& leaveOut,
                             std::string* error);

}  // namespace kbskins
