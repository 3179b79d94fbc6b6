#include "core/doc/xml_doc.h"

#include <utility>

#include "core/doc/xml_reader.h"

TXmlDoc::TXmlDoc(const QString& text) {
  ParseText(*this, text);
  LinkTags(*this);
}

TXmlDoc::~TXmlDoc() {
  if (first_ != nullptr) first_->DestroyChain();
}

TXmlDoc::TXmlDoc(TXmlDoc&& other) noexcept
    : leadText_(std::move(other.leadText_)), first_(std::exchange(other.first_, nullptr)) {
  other.leadText_.clear();
}

TXmlDoc& TXmlDoc::operator=(TXmlDoc&& other) noexcept {
  if (this != &other) {
    if (first_ != nullptr) first_->DestroyChain();
    leadText_ = std::move(other.leadText_);
    other.leadText_.clear();
    first_ = std::exchange(other.first_, nullptr);
  }
  return *this;
}

TXmlTag* TXmlDoc::FindTag(const QString& name) const {
  if (first_ == nullptr || name.isEmpty()) return first_;
  return first_->FindNext(name);
}

TXmlTag* FindTag(const TXmlDoc* doc, const QString& name) {
  return doc == nullptr ? nullptr : doc->FindTag(name);
}
