#include "core/app/config_check.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <vector>

#include "core/app/config.h"
#include "core/app/config_names.h"
#include "core/app/language.h"
#include "core/doc/xml_doc.h"
#include "core/mqtt/device_classes.h"
#include "core/support/terminal_text.h"
#include "core/support/text_forms.h"
#include "core/support/text_utils.h"
#include "core/web/phone_page.h"

namespace {

bool SameName(QStringView a, QStringView b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// A text taken from the file is shown with at most this many characters.
constexpr qsizetype kShownChars = 40;

// A piece of the file as a finding shows it: on one line, without control characters,
// cut to kShownChars.
QString Shown(QStringView text) {
  QString line = TerminalLine(text.left(kShownChars + 1).toString());
  if (line.size() > kShownChars) line = line.left(kShownChars) + QChar(0x2026);
  return line;
}

// The stand-in for a value that may be a password: findings go to the trace and the
// log, where no password may stand.
const QString kHidden = QStringLiteral("********");

// A setting whose value may be a password: pw, and what people write for it; the key
// that signs command files.
bool Secret(QStringView name) {
  return name.contains(u"pw", Qt::CaseInsensitive) || name.contains(u"pass", Qt::CaseInsensitive) ||
         name.contains(u"secret", Qt::CaseInsensitive) || name.compare(u"key", Qt::CaseInsensitive) == 0;
}

// A piece of the file as Shown gives it, with the value of every secret setting in it
// hidden. Hidden before the piece is cut, so that no part of a value shows.
QString ShownWithoutSecrets(QStringView text) {
  static const QRegularExpression pair(
      QStringLiteral(R"(([^\s"'=<>/]*(?:pw|pass|secret)[^\s"'=<>/]*\s*=\s*)("[^"]*"?|'[^']*'?|[^\s/>]*))"),
      QRegularExpression::CaseInsensitiveOption);
  QString piece = text.left(4 * kShownChars).toString();
  piece.replace(pair, QStringLiteral("\\1\"") + kHidden + QStringLiteral("\""));
  return Shown(piece);
}

// A span of seconds for a person: "600 seconds (10 minutes)".
QString SecondsText(qint64 seconds) {
  QString text = IntToText(seconds) + QStringLiteral(" seconds");
  if (seconds == 60) text += QStringLiteral(" (a minute)");
  else if (seconds == 3600) text += QStringLiteral(" (an hour)");
  else if (seconds == 86400) text += QStringLiteral(" (a day)");
  else if (seconds > 60 && seconds < 3600 && seconds % 60 == 0)
    text += QStringLiteral(" (%1 minutes)").arg(seconds / 60);
  return text;
}

bool IsBlank(QChar c) { return c.unicode() <= 32; }
// The characters that end a name in a NAME="value" pair.
bool EndsWord(QChar c) { return IsBlank(c) || c == u'"' || c == u'='; }
// The characters of a tag's name.
bool InTagName(QChar c) { return !IsBlank(c) && c != u'>' && c != u'/' && c != u'<' && c != u'"' && c != u'='; }

QString TagNameAt(QStringView text, qsizetype lt) {
  qsizetype end = lt + 1;
  while (end < text.size() && InTagName(text[end])) ++end;
  return text.sliced(lt + 1, end - lt - 1).toString();
}

class TChecker {
 public:
  TChecker(const QString& fileName, const QString& text, const TXmlDoc& doc)
      : fileName_(fileName), text_(text), doc_(doc) {
    lineStarts_.push_back(0);
    for (qsizetype i = 0; i < text.size(); ++i)
      if (text[i] == u'\n') lineStarts_.push_back(i + 1);
  }

  TConfigCheck Run() {
    if (text_.trimmed().isEmpty()) {
      Say(0, QStringLiteral("empty; defaults used"));
    } else if (!Binary()) {
      Walk();
      Gaps();
      Tags();
    }
    return Result();
  }

 private:
  struct TFinding {
    int Line;
    QString Text;
  };
  struct TTagAt {
    const TXmlTag* Tag;
    qsizetype Start;
    bool Garbled = false;
  };
  struct TGap {
    qsizetype Start;
    QStringView Text;
  };

  int LineAt(qsizetype offset) const {
    return int(std::upper_bound(lineStarts_.begin(), lineStarts_.end(), offset) - lineStarts_.begin());
  }
  // A hostile file may hold a finding in every few bytes: beyond kKeptFindings they
  // are only counted.
  static constexpr size_t kKeptFindings = 1000;
  void Say(int line, const QString& text) {
    if (found_.size() < kKeptFindings) found_.push_back({line, text});
    else ++dropped_;
  }
  void SayAt(qsizetype offset, const QString& text) { Say(LineAt(offset), text); }

  TConfigCheck Result() {
    std::stable_sort(found_.begin(), found_.end(),
                     [](const TFinding& a, const TFinding& b) { return a.Line < b.Line; });
    TConfigCheck check;
    check.Unreadable = unreadable_;
    for (const TFinding& f : found_) {
      if (check.Findings.size() == kMaxConfigFindings) {
        check.Findings << fileName_ + QStringLiteral(": %1 more findings not shown")
                                          .arg(qsizetype(found_.size() + dropped_) - kMaxConfigFindings);
        break;
      }
      check.Findings << (f.Line > 0 ? QStringLiteral("%1:%2: %3").arg(fileName_).arg(f.Line).arg(f.Text)
                                    : QStringLiteral("%1: %2").arg(fileName_, f.Text));
    }
    return check;
  }

  // Control characters other than tab and line breaks: a binary file, or a text in
  // another encoding. Its "settings" would be noise; it is said once and not looked
  // into further.
  bool Binary() {
    for (qsizetype i = 0; i < text_.size(); ++i) {
      const char16_t c = text_[i].unicode();
      if ((c < 32 && c != u'\t' && c != u'\r' && c != u'\n') || c == 127) {
        unreadable_ = true;
        SayAt(i, QStringLiteral("binary bytes (0x%1): not a configuration text")
                     .arg(QString::number(c, 16).rightJustified(2, QLatin1Char('0')).toUpper()));
        return true;
      }
    }
    return false;
  }

  // The tags with their places in the text, and the texts between them.
  void Walk() {
    if (doc_.First() == nullptr) {
      gaps_.push_back({0, QStringView(text_)});
      return;
    }
    qsizetype at = doc_.LeadText().size();
    gaps_.push_back({0, QStringView(doc_.LeadText())});
    for (const TXmlTag* tag = doc_.First(); tag != nullptr; tag = tag->NextTag()) {
      tags_.push_back({tag, at});
      at += tag->TagText().size();
      gaps_.push_back({at, QStringView(tag->TailText())});
      at += tag->TailText().size();
    }
  }

  // The known sections named by a "<name" in the text, each once, in their order.
  static QStringList SectionsIn(QStringView text) {
    QStringList names;
    for (qsizetype lt = text.indexOf(u'<'); lt >= 0; lt = text.indexOf(u'<', lt + 1)) {
      const TConfigSection* section = ConfigSectionNamed(TagNameAt(text, lt));
      if (section && !names.contains(section->Name)) names << section->Name;
    }
    return names;
  }
  // "not read: data, ftp", or `none` when no known section was lost.
  static QString NotRead(const QStringList& sections, const QString& none) {
    return sections.isEmpty() ? none : QStringLiteral("not read: ") + sections.join(QStringLiteral(", "));
  }

  // The first line of text (from offset `start` in the file) with an odd number of
  // double quotes: where a quote is missing or one too many.
  int OddQuoteLine(qsizetype start, QStringView text) const {
    int quotes = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
      if (text[i] == u'"') ++quotes;
      if (text[i] == u'\n' || i + 1 == text.size()) {
        if (quotes % 2 != 0) return LineAt(start + i);  // a line break belongs to its line
        quotes = 0;
      }
    }
    return LineAt(start);
  }

  // Text between the tags: what is not blank was never read. A "<" there began a tag
  // that never ended: the reader took a later "<" as the tag's new start, or reached
  // the end of the file inside it.
  void Gaps() {
    for (size_t g = 0; g < gaps_.size(); ++g) {
      const TGap& gap = gaps_[g];
      const bool last = g + 1 == gaps_.size();
      const qsizetype lt = gap.Text.indexOf(u'<');
      const QStringView outside = lt < 0 ? gap.Text : gap.Text.left(lt);
      for (qsizetype i = 0; i < outside.size(); ++i) {
        if (IsBlank(outside[i])) continue;
        SayAt(gap.Start + i, QStringLiteral("text outside the tags is not read: \"%1\"")
                                 .arg(ShownWithoutSecrets(outside.sliced(i).trimmed())));
        break;
      }
      if (lt < 0) continue;
      // The tries at a tag, as the reader made them: a "<" outside double quotes
      // begins a new one; a comment runs to its end mark, so to the end of the file.
      std::vector<std::pair<qsizetype, qsizetype>> tries;
      bool inQuote = false;
      qsizetype begin = lt;
      const QStringView text = gap.Text;
      const auto comment = [&](qsizetype at) {
        return text.sliced(at).startsWith(u"<!--") || text.sliced(at).startsWith(u"<![CDATA[");
      };
      for (qsizetype i = lt + 1; i < text.size() && !comment(begin); ++i) {
        if (text[i] == u'"') inQuote = !inQuote;
        else if (text[i] == u'<' && !inQuote) {
          tries.push_back({begin, i});
          begin = i;
        }
      }
      tries.push_back({begin, text.size()});
      for (size_t t = 0; t < tries.size(); ++t) {
        const qsizetype from = tries[t].first, to = tries[t].second;
        const QStringView piece = text.sliced(from, to - from);
        const qsizetype offset = gap.Start + from;
        const bool lastTry = last && t + 1 == tries.size();
        if (comment(from)) {
          SayAt(offset, QStringLiteral("%1 is never closed with \"%2\": %3")
                            .arg(piece.startsWith(u"<!--") ? QStringLiteral("<!--") : QStringLiteral("<![CDATA["),
                                 piece.startsWith(u"<!--") ? QStringLiteral("-->") : QStringLiteral("]]>"),
                                 NotRead(SectionsIn(piece.sliced(1)), QStringLiteral("nothing after it is read"))));
        } else if (lastTry && inQuote) {
          Say(OddQuoteLine(offset, piece),
              QStringLiteral("a stray double quote: reading stopped at line %1 (<%2), %3")
                  .arg(LineAt(offset))
                  .arg(Shown(TagNameAt(piece, 0)),
                       NotRead(SectionsIn(piece), QStringLiteral("nothing after it is read"))));
        } else {
          SayAt(offset, QStringLiteral("<%1 is never closed with \">\": %2")
                            .arg(Shown(TagNameAt(piece, 0)), NotRead(SectionsIn(piece), QStringLiteral("it is not read"))));
        }
      }
    }
  }

  // A tag that holds a line beginning with "<", or the start of a known section: a
  // stray double quote made the reader take the tags after it as part of its text.
  static bool Swallows(QStringView tag) {
    for (qsizetype lt = tag.indexOf(u'<', 1); lt >= 0; lt = tag.indexOf(u'<', lt + 1)) {
      if (ConfigSectionNamed(TagNameAt(tag, lt))) return true;
      qsizetype i = lt - 1;
      while (i > 0 && tag[i] != u'\n' && IsBlank(tag[i])) --i;
      if (tag[i] == u'\n') return true;
    }
    return false;
  }

  static bool IsMarkup(const TXmlTag& tag) {
    const QString& name = tag.Name();
    return name.isEmpty() || name.startsWith(u'!') || name.startsWith(u'?') || tag.IsClosing();
  }

  void Tags() {
    for (TTagAt& at : tags_) {
      const TXmlTag& tag = *at.Tag;
      if (tag.Name().startsWith(u'!') || !Swallows(tag.TagText())) continue;
      at.Garbled = true;
      const QStringView text(tag.TagText());
      Say(OddQuoteLine(at.Start, text), QStringLiteral("a stray double quote: the %1 tag runs on to line %2, %3")
                                             .arg(Shown(tag.Name()))
                                             .arg(LineAt(at.Start + text.size() - 1))
                                             .arg(NotRead(SectionsIn(text.sliced(1)),
                                                          QStringLiteral("the tags on the way are not read"))));
    }
    // The tag each section is read from (FindTag, once per section) and its line.
    QHash<QString, std::pair<const TXmlTag*, int>> read;
    bool element = false;  // a tag other than markup came before
    for (size_t i = 0; i < tags_.size(); ++i) {
      const TTagAt& at = tags_[i];
      const TXmlTag& tag = *at.Tag;
      if (IsMarkup(tag)) continue;
      const bool root = !element && tag.IsOpening();
      element = true;
      if (at.Garbled) continue;
      const bool attributes = tag.TagText().contains(u'=');
      const TConfigSection* section = ConfigSectionNamed(tag.Name());
      if (i == 0) {
        // The first tag is never looked up. A root without settings loses nothing.
        if (section && attributes)
          SayAt(at.Start, QStringLiteral("%1: the first tag of the file is never read as a section, so its settings "
                                         "are not used; begin the file with "
                                         "<?xml version=\"1.0\" encoding=\"utf-8\"?>")
                              .arg(Shown(tag.Name())));
        else if (!section && !root && attributes)
          UnknownSection(tag.Name(), at.Start);
        continue;
      }
      if (!section) {
        // The root, and an element that only holds others, may have any name.
        if (!root && (tag.IsSingle() || attributes)) UnknownSection(tag.Name(), at.Start);
        continue;
      }
      if (!read.contains(section->Name)) {
        // FindTag finds the first tag of that name after the first tag of the file.
        const TXmlTag* found = doc_.FindTag(section->Name);
        const auto place = std::find_if(tags_.begin(), tags_.end(), [found](const TTagAt& t) { return t.Tag == found; });
        read.insert(section->Name, {found, place == tags_.end() ? 0 : LineAt(place->Start)});
      }
      const auto [first, line] = read.value(section->Name);
      if (first == &tag) {
        Settings(at, *section);
      } else if (first != nullptr) {
        SayAt(at.Start,
              QStringLiteral("a second %1 section is not read; only the first (line %2) is").arg(section->Name).arg(line));
      }
    }
  }

  void UnknownSection(const QString& name, qsizetype offset) {
    QStringList names;
    for (const TConfigSection& s : KnownConfigSections()) names << s.Name;
    QString text = Shown(name) + QStringLiteral(": unknown section");
    const QString nearest = NearestName(name, names);
    const auto owner = std::find_if(KnownConfigSections().begin(), KnownConfigSections().end(),
                                    [&](const TConfigSection& s) { return ConfigSectionKnows(s, name); });
    if (!nearest.isEmpty()) text += QStringLiteral("; did you mean %1?").arg(nearest);
    else if (owner != KnownConfigSections().end())
      text += QStringLiteral("; %1 is a setting of the %2 section").arg(Shown(name), owner->Name);
    else text += QStringLiteral("; the sections are %1 and %2").arg(names.mid(0, names.size() - 1).join(QStringLiteral(", ")), names.last());
    SayAt(offset, text);
  }

  // The NAME="value" pairs of a section's tag, as the reader finds them, and the
  // values written without double quotes, which it does not find.
  void Settings(const TTagAt& at, const TConfigSection& section) {
    const QString& text = at.Tag->TagText();
    const QList<int> quotes = QuotePositions(text);
    QSet<QString> seen;
    qsizetype from = 0;
    for (qsizetype k = 0; k < quotes.size(); k += 2) {
      const qsizetype open = quotes[k] - 1;
      const QStringView before = QStringView(text).sliced(from, open - from);
      const qsizetype nameAt = PairName(before);
      const QString name = nameAt < 0 ? QString() : NameBeforeEquals(before, nameAt);
      Unquoted(at.Start + from, before, true);
      if (k + 1 >= quotes.size()) {
        if (!name.isEmpty())
          SayAt(at.Start + from + nameAt,
                QStringLiteral("%1: the closing double quote of the value is missing; not read").arg(Shown(name)));
        return;
      }
      const qsizetype close = quotes[k + 1] - 1;
      if (!name.isEmpty()) {
        QString value = text.mid(open + 1, close - open - 1);
        value.replace(QLatin1String("\"\""), QLatin1String("\""));
        Setting(section, name, value, at.Start + from + nameAt, seen);
      }
      from = close + 1;
    }
    Unquoted(at.Start + from, QStringView(text).sliced(from), false);
  }

  // Where the name of the pair whose value follows `before` begins, or -1 when the
  // text does not end with a name and "=" (the value then has no name).
  static qsizetype PairName(QStringView before) {
    qsizetype end = before.size();
    while (end > 0 && IsBlank(before[end - 1])) --end;
    if (end == 0 || before[end - 1] != u'=') return -1;
    --end;
    while (end > 0 && IsBlank(before[end - 1])) --end;
    qsizetype begin = end;
    while (begin > 0 && !EndsWord(before[begin - 1])) --begin;
    return begin < end ? begin : -1;
  }
  static QString NameBeforeEquals(QStringView before, qsizetype begin) {
    qsizetype end = begin;
    while (end < before.size() && !EndsWord(before[end])) ++end;
    return before.sliced(begin, end - begin).toString();
  }

  // NAME=value or NAME='value' in the text outside the double-quoted values; the "="
  // that opens the next value (the last one, when `opensValue`) excluded.
  void Unquoted(qsizetype start, QStringView text, bool opensValue) {
    qsizetype last = text.size();
    if (opensValue) {
      while (last > 0 && IsBlank(text[last - 1])) --last;
      if (last > 0 && text[last - 1] == u'=') --last;  // the "=" of the next value
    }
    for (qsizetype eq = text.indexOf(u'='); eq >= 0 && eq < last; eq = text.indexOf(u'=', eq + 1)) {
      qsizetype nameEnd = eq;
      while (nameEnd > 0 && IsBlank(text[nameEnd - 1])) --nameEnd;
      qsizetype nameBegin = nameEnd;
      while (nameBegin > 0 && !EndsWord(text[nameBegin - 1]) && text[nameBegin - 1] != u'<') --nameBegin;
      qsizetype v = eq + 1;
      while (v < last && IsBlank(text[v])) ++v;
      qsizetype vEnd = v;
      QString bare;
      if (v < last && text[v] == u'\'') {
        vEnd = text.indexOf(u'\'', v + 1);
        vEnd = vEnd < 0 || vEnd >= last ? last : vEnd + 1;
        bare = text.sliced(v + 1, std::max<qsizetype>(0, vEnd - v - 2)).toString();
      } else {
        while (vEnd < last && !IsBlank(text[vEnd]) && text[vEnd] != u'>' &&
               !(text[vEnd] == u'/' && vEnd + 1 < text.size() && text[vEnd + 1] == u'>'))
          ++vEnd;
        bare = text.sliced(v, vEnd - v).toString();
      }
      const QString name = text.sliced(nameBegin, nameEnd - nameBegin).toString();
      if (name.isEmpty()) continue;
      const bool secret = Secret(name);
      SayAt(start + nameBegin, QStringLiteral("%1=%2: the value needs double quotes (%1=\"%3\"); not read")
                                   .arg(Shown(name), secret ? kHidden : Shown(text.sliced(v, vEnd - v)),
                                        secret ? kHidden : Shown(bare)));
      eq = std::max(eq, vEnd - 1);
    }
  }

  void Setting(const TConfigSection& section, const QString& name, const QString& value, qsizetype offset,
               QSet<QString>& seen) {
    const QString key = name.toUpper();
    if (seen.contains(key)) {
      SayAt(offset, QStringLiteral("%1 given twice in %2; the first value is used").arg(Shown(name), section.Name));
      return;
    }
    seen.insert(key);
    if (!ConfigSectionKnows(section, name)) {
      UnknownSetting(section, name, offset);
      return;
    }
    const QString quoted = QStringLiteral("%1=\"%2\"").arg(Shown(name), Shown(value));
    if (SameName(section.Name, u"ftp")) {
      for (const TSecondsSetting* s : {&kFileIntervalSetting, &kPlotIntervalSetting, &kFtpTimeoutSetting,
                                       &kCommandIntervalSetting}) {
        if (!SameName(name, QString::fromLatin1(s->Name))) continue;
        const TSecondsReading r = ReadSeconds(value, *s);
        if (r.Kind == TSecondsReading::NotWhole)
          SayAt(offset, QStringLiteral("%1: not a whole number of seconds; %2 used").arg(quoted).arg(r.Seconds));
        else if (r.Kind == TSecondsReading::Below)
          SayAt(offset, QStringLiteral("%1: below %2; %3 used").arg(quoted, SecondsText(s->Min)).arg(r.Seconds));
        else if (r.Kind == TSecondsReading::Above)
          SayAt(offset, QStringLiteral("%1: above %2; %3 used").arg(quoted, SecondsText(s->Max)).arg(r.Seconds));
      }
      if (SameName(name, u"tls")) {
        const QString tls = value.trimmed();
        if (!tls.isEmpty() && !SameName(tls, u"try") && !SameName(tls, u"require"))
          SayAt(offset, QStringLiteral("%1: neither \"try\" nor \"require\"; require used").arg(quoted));
      }
      if (SameName(name, u"protocol")) {
        const QString protocol = value.trimmed();
        if (!protocol.isEmpty() && !SameName(protocol, u"ftp") && !SameName(protocol, u"sftp"))
          SayAt(offset, QStringLiteral("%1: neither \"ftp\" nor \"sftp\"; sftp used").arg(quoted));
      }
      if (SameName(name, u"phonefile") && !value.trimmed().isEmpty() &&
          PhonePageFileFor(QString(), value.trimmed()).isEmpty())
        SayAt(offset, QStringLiteral("%1: a file name without a folder is needed (the phone page lies beside the "
                                     "status page); no phone page written").arg(quoted));
      if ((SameName(name, u"host") || SameName(name, u"dir")) &&
          std::any_of(value.begin(), value.end(), [](QChar c) { return c.unicode() < 32 || c.unicode() == 127; }))
        SayAt(offset, QStringLiteral("%1: control characters in the value are left out").arg(Shown(name)));
    }
    if (SameName(section.Name, u"data")) {
      if (SameName(name, u"language") && !value.trimmed().isEmpty() && !IsLanguageSetting(value))
        SayAt(offset, QStringLiteral("%1: neither \"en\" nor \"ru\"; the system's language used").arg(quoted));
      if (SameName(name, u"degrees") &&
          std::any_of(value.begin(), value.end(), [](QChar c) { return c.unicode() < 32 || c.unicode() == 127; }))
        SayAt(offset, QStringLiteral("%1: control characters in the value are left out").arg(Shown(name)));
    }
    if (SameName(section.Name, u"mqtt")) {
      if (SameName(name, u"control") && !value.trimmed().isEmpty() && value.trimmed() != u"0" && value.trimmed() != u"1")
        SayAt(offset, QStringLiteral("%1: neither \"0\" nor \"1\"; set topics stay off").arg(quoted));
      if (name.endsWith(QLatin1String("class"), Qt::CaseInsensitive) && !value.trimmed().isEmpty()) {
        const QString input = name.left(name.size() - 5).toUpper();
        const QString unit = Attribute(doc_.FindTag(QStringLiteral("analog")), input + QStringLiteral("suffix")).trimmed();
        const QString problem = DeviceClassProblem(value.trimmed(), unit);
        if (!problem.isEmpty()) SayAt(offset, QStringLiteral("%1: %2").arg(quoted, problem));
      }
    }
    if (SameName(section.Name, u"analog") && (name.endsWith(QLatin1String("min"), Qt::CaseInsensitive) ||
                                    name.endsWith(QLatin1String("max"), Qt::CaseInsensitive))) {
      if (!value.isEmpty() && TextToFloat(value, 0) != TextToFloat(value, 1))
        SayAt(offset, QStringLiteral("%1: not a number; 0 used").arg(quoted));
    }
  }

  void UnknownSetting(const TConfigSection& section, const QString& name, qsizetype offset) {
    QString text = QStringLiteral("%1: unknown setting in %2").arg(Shown(name), section.Name);
    const QString range = ChannelRange(section, name);
    if (!range.isEmpty()) {
      SayAt(offset, text + QStringLiteral("; ") + range);
      return;
    }
    if (SameName(section.Name, u"ftp") && SameName(name, u"port")) {
      SayAt(offset, text + QStringLiteral("; the FTP server's port goes with the host: host=\"name:2121\""));
      return;
    }
    for (const TConfigSection& other : KnownConfigSections()) {
      if (&other != &section && ConfigSectionKnows(other, name)) {
        SayAt(offset, text + QStringLiteral("; it belongs in the %1 section").arg(other.Name));
        return;
      }
    }
    QString nearest = NearestName(name, SettingCandidates(section, name));
    if (nearest.isEmpty()) nearest = SettingMeant(section, name);
    if (!nearest.isEmpty()) text += QStringLiteral("; did you mean %1?").arg(nearest);
    SayAt(offset, text);
  }

  const QString& fileName_;
  const QString& text_;
  const TXmlDoc& doc_;
  std::vector<qsizetype> lineStarts_;
  std::vector<TTagAt> tags_;
  std::vector<TGap> gaps_;
  std::vector<TFinding> found_;
  size_t dropped_ = 0;
  bool unreadable_ = false;
};

}  // namespace



TConfigCheck CheckConfigText(const QString& fileName, const QString& text, const TXmlDoc& doc) {
  return TChecker(fileName, text, doc).Run();
}
