// The writer's layout: a start tag ends its line only when its first child
// starts, so an element with text only sits on one line; an end tag after
// children is indented like its start tag.
#include "shell/xmlwriter.h"

#include <ce/codepage.h>

#include <exception>

// The public calls hand their work to this as a lambda. A writer without a stream answers false,
// and so does a standard exception thrown on the way, such as a failed stream write, so neither
// reaches the caller as a throw.
template <class F>
bool XmlWriter::Guard(F write) {
  if (!stream_) return false;
  try {
    return write();
  } catch (const std::exception&) {
    return false;
  }
}

// Writes one tab per open element, leaving out the first from. With two elements open, Indent(0)
// gives two tabs and Indent(1) gives one.
void XmlWriter::Indent(size_t from) {
  for (size_t level = from; level < elements_.size(); ++level) Put(u"\t");
}

void XmlWriter::PopScope() {
  if (scope_) scope_ = scope_->GetParent();
}

bool XmlWriter::StartDocument() {
  // Cleared first, so that when no host is set Guard refuses the calls that follow instead of
  // writing to the stream of an earlier document.
  stream_ = nullptr;
  if (!host_ || !host_->GetStream(&stream_) || !stream_) return false;
  return Guard([&] {
    Put(u"<?xml version='1.0' encoding='");
    const char16_t* name = stream_->GetEncoding();
    // The declaration names the encoding the stream itself reports; a null or empty name falls
    // back to UTF-8.
    Put(name && *name ? name : u"UTF-8");
    Put(u"'?>\r\n");
    return true;
  });
}

bool XmlWriter::StartElement(const char16_t* uri, const char16_t* localName, const char16_t* qName,
                             XmlAttributes* attributes) {
  return Guard([&] {
    // Only the first child ends the parent's line. Later siblings already start on a fresh line,
    // because EndElement writes the line end after its tag.
    if (!elements_.empty() && !elements_.back().hasChildren) {
      elements_.back().hasChildren = true;
      Put(u"\r\n");
    }
    Indent(0);
    Put(u"<");
    // A scope is opened even for an element that declares nothing, so that one PopScope per closed
    // element keeps scopes and elements in step.
    scope_ = XmlRef<CXmlNamespaceScope>::Make(new CXmlNamespaceScope(scope_));
    if (attributes) {
      XmlNamespacePair pair;
      for (bool more = attributes->FirstNamespace(pair); more;
           more = attributes->NextNamespace(pair))
        scope_->Declare(pair.uri, pair.prefix);
    }
    std::u16string written;
    if (uri && qName) {
      written = qName;
      const size_t colon = written.find(u':');
      // Comes after the attributes' own bindings, so a prefix they already bound to this uri adds
      // nothing. "u:Unit" declares prefix "u"; a name without a colon declares the default
      // namespace.
      scope_->Declare(uri, colon == std::u16string::npos ? u"" : written.substr(0, colon));
    } else if (localName) {
      written = localName;
    }
    Put(written.c_str());
    // Pushed after Indent(0), which must count the ancestors only. EndElement compares against
    // this exact text, so it has to be given the same kind of name.
    elements_.push_back({written, false});
    if (attributes && attributes->GetCount() > 0)
      Put(attributes->BuildAttributeText().Text().c_str());
    scope_->WriteDeclarations(stream_);
    Put(u">");
    return true;
  });
}

bool XmlWriter::EndElement(const char16_t* uri, const char16_t* localName, const char16_t* qName) {
  return Guard([&] {
    std::u16string name;
    if (uri && qName)
      name = qName;
    else if (localName)
      name = localName;
    else
      return false;
    // Closes inner elements left open, without indenting them or ending their lines: with a, b and
    // c open, ending a writes </c></b></a>.
    while (!elements_.empty() && elements_.back().name != name) {
      Put(u"</");
      Put(elements_.back().name.c_str());
      Put(u">");
      elements_.pop_back();
      PopScope();
    }
    // The element is still on the stack here, so Indent(1) yields as many tabs as its start tag
    // had.
    if (!elements_.empty() && elements_.back().hasChildren) Indent(1);
    Put(u"</");
    Put(name.c_str());
    Put(u">\r\n");
    if (!elements_.empty()) elements_.pop_back();
    if (!scope_) return false;
    PopScope();
    return true;
  });
}

bool XmlWriter::EndDocument() {
  return Guard([&] {
    while (!elements_.empty()) {
      PopScope();
      Put(u"</");
      Put(elements_.back().name.c_str());
      Put(u">");
      elements_.pop_back();
    }
    return true;
  });
}

bool XmlWriter::Comment(const char16_t* text) {
  if (!text) return false;
  return Guard([&] {
    Indent(1);
    Put(u"<!--");
    Put(text);
    Put(u"-->\r\n");
    return true;
  });
}

bool XmlWriter::ProcessingInstruction(const char16_t* text) {
  if (!text) return false;
  return Guard([&] {
    Indent(1);
    Put(u"<? ");
    Put(text);
    Put(u"?>\r\n");
    return true;
  });
}

bool XmlWriter::StartCData() {
  return Guard([&] {
    Put(u"<![CDATA[");
    return true;
  });
}

bool XmlWriter::EndCData() {
  return Guard([&] {
    Put(u"]]>");
    return true;
  });
}

bool XmlWriter::CharactersNarrow(const char* text) {
  return Guard([&] {
    CXmlText t;
    t.SetText(text);
    Put(t.Text().c_str());
    return true;
  });
}

bool XmlWriter::CharactersReal(double value) {
  // Numbers go straight to the stream, since digits, sign and point need no escaping.
  return Guard([&] {
    stream_->WriteReal(value);
    return true;
  });
}

bool XmlWriter::Characters(const char16_t* text) {
  return Guard([&] {
    if (!text) return true;
    CXmlText t;
    t.SetText(text);
    Put(t.Text().c_str());
    return true;
  });
}

bool XmlWriter::CharactersString(std::u16string text) { return Characters(text.c_str()); }

bool XmlWriter::CharactersInt(int32_t value) {
  return Guard([&] {
    stream_->WriteInt(value);
    return true;
  });
}

bool XmlWriter::CharactersUnsigned(uint32_t value) {
  return Guard([&] {
    stream_->WriteUInt(value);
    return true;
  });
}
