// The display back end's input into the window layer.
#include "ce/windowinput.h"

#include "ce/winuser.h"

namespace ce {

namespace {

class Input : public DisplayInput {
 public:
  void pen(PenAction a, int32_t x, int32_t y) override {
    input_pen(a == PenAction::kDown ? Pen::kDown
              : a == PenAction::kUp ? Pen::kUp
                                    : Pen::kMove,
              x, y);
  }
  void key(uint32_t vk, bool down) override { input_key(vk, down); }
  void close() override { input_close(); }
};

}  // namespace

DisplayInput& window_input() {
  static Input* input = new Input;
  return *input;
}

}  // namespace ce
