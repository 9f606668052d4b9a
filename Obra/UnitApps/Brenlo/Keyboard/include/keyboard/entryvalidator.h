// Checks and tidies a typed coordinate or altitude before the coordinate
// keyboard reports it. The field's input template ("n" digit, "s"
// separator, ...) splits the text into fields when the text has the
// template's length; otherwise the whole text is one field.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

enum : int { kFieldNorthing = 3, kFieldEasting = 4, kFieldAltitude = 5 };

class ICoordinateValidator {
 public:
  virtual ~ICoordinateValidator() = default;
  // True when acceptable; may rewrite the text to its normal form (never
  // when refused).
  virtual bool Validate(std::u16string& text) = 0;
  virtual int GetFieldKind() const = 0;
};

class CCoordinateValidator : public ICoordinateValidator {
 public:
  CCoordinateValidator(const std::u16string& inputTemplate, int fieldKind, int coordFormat);
  bool Validate(std::u16string& text) override;
  int GetFieldKind() const override { return m_fieldKind; }
  int Limit() const { return m_limit; }

 private:
  std::u16string m_template;
  int m_fieldKind, m_coordFormat, m_limit;
};

class CAltitudeValidator : public ICoordinateValidator {
 public:
  CAltitudeValidator(const std::u16string& inputTemplate, int unitsType);
  bool Validate(std::u16string& text) override;
  int GetFieldKind() const override { return kFieldAltitude; }
  int Minimum() const { return m_min; }
  int Maximum() const { return m_max; }

 private:
  std::u16string m_template;
  int m_unitsType, m_min, m_max;
};

// Kind 3 or 4 a coordinate validator, 5 an altitude one, else none.
std::unique_ptr<ICoordinateValidator> CreateEntryValidator(const std::u16string& inputTemplate,
                                                           int fieldKind, int unitsType,
                                                           int coordFormat);
