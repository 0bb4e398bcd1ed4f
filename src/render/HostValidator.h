// Accepts a host name of dot-separated labels (letters, digits, inner hyphens) or an IP
// address; letters, digits, hyphens and dots are intermediate while being typed; anything else
// is refused.
#pragma once
#include <QValidator>

class HostValidator : public QValidator
{
    Q_OBJECT

  public:
    using QValidator::QValidator;

    State validate(QString& input, int& position) const override;
};
