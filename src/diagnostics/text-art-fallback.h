// Stand-in for the box-drawing themes of the text-art library until that
// library lands: the three themes the diagnostics context chooses between,
// answering only what the engine asks of them.
#pragma once

namespace text_art {

class theme {
public:
  virtual ~theme() {}
  virtual bool uses_unicode_p() const = 0;
  virtual bool uses_emoji_p() const = 0;
};

class ascii_box_theme : public theme {
public:
  bool uses_unicode_p() const override { return false; }
  bool uses_emoji_p() const override { return false; }
};

class unicode_box_theme : public theme {
public:
  bool uses_unicode_p() const override { return true; }
  bool uses_emoji_p() const override { return false; }
};

class emoji_box_theme : public unicode_box_theme {
public:
  bool uses_emoji_p() const override { return true; }
};

} // namespace text_art
