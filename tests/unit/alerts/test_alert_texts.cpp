// What the owner reads: the subject, body and JSON of a message, the mail text with its
// headers, the settings of the mail and webhook sections, and the URL with its secret
// parts masked.
#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include "alert_rig.h"
#include "core/alerts/alerts.h"
#include "core/alerts/delivery_settings.h"
#include "core/alerts/mail_text.h"
#include "core/alerts/secret_mask.h"
#include "support/qt_printers.h"

namespace {

TAlertMessage Frost(TAlertState state = TAlertState::Raised) {
  TAlertMessage m;
  m.Id = 7;
  m.Uid = QStringLiteral("0123456789abcdef0123456789abcdef");
  m.House = QStringLiteral("Haus am See");
  m.PageUrl = QStringLiteral("https://example.org/house/tmp.html");
  m.Event.Key = QStringLiteral("T2below");
  m.Event.Alert = QStringLiteral("Cellar (T2) below 3");
  m.Event.State = state;
  m.Event.Value = QStringLiteral("2.5");
  m.Event.Limit = QStringLiteral("3");
  m.Event.Unit = QStringLiteral("°C");
  m.Event.Since = May1At(13, 5);
  m.Event.At = May1At(13, 35);
  return m;
}

// The text of RFC 2047 encoded words, joined.
QString DecodeWords(const QByteArray& header) {
  QString text;
  static const QRegularExpression word(QStringLiteral(R"(=\?UTF-8\?B\?([A-Za-z0-9+/=]*)\?=)"));
  auto it = word.globalMatch(QString::fromLatin1(header));
  QByteArray bytes;
  while (it.hasNext()) bytes += QByteArray::fromBase64(it.next().captured(1).toLatin1());
  return QString::fromUtf8(bytes);
}

TEST(AlertTexts, SubjectAndBodySayTheHouseTheAlertItsValueAndSinceWhen) {
  const TAlertMessage m = Frost();
  EXPECT_EQ(AlertSubject(m), QStringLiteral("Haus am See: Cellar (T2) below 3: raised"));
  EXPECT_EQ(AlertBody(m), QStringLiteral("House: Haus am See\n"
                                         "Alert: Cellar (T2) below 3\n"
                                         "State: raised at 2024-05-01 13:35\n"
                                         "Value: 2.5 °C, limit 3 °C\n"
                                         "Since: 2024-05-01 13:05\n"
                                         "Page: https://example.org/house/tmp.html"));
  EXPECT_EQ(AlertSubject(Frost(TAlertState::Cleared)), QStringLiteral("Haus am See: Cellar (T2) below 3: cleared"));
  EXPECT_TRUE(AlertBody(Frost(TAlertState::Reminder)).contains(QStringLiteral("State: still raised at 2024-05-01 13:35")));

  // The controller: no value, a limit in minutes; no page, no title.
  TAlertMessage c;
  c.Event.Alert = QStringLiteral("controller not answering");
  c.Event.Limit = QStringLiteral("10 min");
  c.Event.Since = May1At(9, 41);
  c.Event.At = May1At(9, 51);
  EXPECT_EQ(AlertSubject(c), QStringLiteral("Tarnhof: controller not answering: raised"));
  EXPECT_EQ(AlertBody(c), QStringLiteral("House: Tarnhof\nAlert: controller not answering\n"
                                         "State: raised at 2024-05-01 09:51\nLimit: 10 min\nSince: 2024-05-01 09:41"));
  // A line break in a name stays on its line.
  c.House = QStringLiteral("Haus\r\nBcc: x@example.org");
  EXPECT_EQ(AlertSubject(c), QStringLiteral("Haus  Bcc: x@example.org: controller not answering: raised"));
}

TEST(AlertTexts, TheJsonBodyHasTheFieldsAWebhookReads) {
  const QJsonObject o = QJsonDocument::fromJson(AlertJson(Frost())).object();
  EXPECT_EQ(o.value(QStringLiteral("id")).toString(), QStringLiteral("0123456789abcdef0123456789abcdef"));
  EXPECT_EQ(o.value(QStringLiteral("house")).toString(), QStringLiteral("Haus am See"));
  EXPECT_EQ(o.value(QStringLiteral("alert")).toString(), QStringLiteral("Cellar (T2) below 3"));
  EXPECT_EQ(o.value(QStringLiteral("state")).toString(), QStringLiteral("raised"));
  EXPECT_DOUBLE_EQ(o.value(QStringLiteral("value")).toDouble(), 2.5);
  EXPECT_TRUE(o.value(QStringLiteral("value")).isDouble());
  EXPECT_DOUBLE_EQ(o.value(QStringLiteral("limit")).toDouble(), 3);
  EXPECT_EQ(o.value(QStringLiteral("unit")).toString(), QStringLiteral("°C"));
  // ISO 8601 with the offset from UTC, the same instant as the local time.
  const QDateTime since = QDateTime::fromString(o.value(QStringLiteral("since")).toString(), Qt::ISODate);
  EXPECT_TRUE(o.value(QStringLiteral("since")).toString().contains(QRegularExpression(QStringLiteral("(Z|[+-]\\d\\d:\\d\\d)$"))))
      << o.value(QStringLiteral("since")).toString();
  EXPECT_EQ(since.toMSecsSinceEpoch(), ToQDateTime(May1At(13, 5)).toMSecsSinceEpoch());
  EXPECT_EQ(o.value(QStringLiteral("title")).toString(), AlertSubject(Frost()));
  EXPECT_EQ(o.value(QStringLiteral("message")).toString(), AlertBody(Frost()));
  for (TAlertState s : {TAlertState::Cleared, TAlertState::Reminder, TAlertState::Test})
    EXPECT_EQ(QJsonDocument::fromJson(AlertJson(Frost(s))).object().value(QStringLiteral("state")).toString(),
              AlertStateName(s));

  TAlertMessage c;
  c.Event.Alert = QStringLiteral("controller not answering");
  c.Event.Limit = QStringLiteral("10 min");
  const QJsonObject oc = QJsonDocument::fromJson(AlertJson(c)).object();
  EXPECT_TRUE(oc.value(QStringLiteral("value")).isNull());
  EXPECT_EQ(oc.value(QStringLiteral("limit")).toString(), QStringLiteral("10 min"));
  EXPECT_TRUE(oc.value(QStringLiteral("since")).isNull());
}

TEST(AlertTexts, TheMailTextHasItsHeadersAndNoTextCanAddOne) {
  TAlertMessage m = Frost();
  m.Event.Alert = QStringLiteral("Kühlraum (T2) unter 3\r\nBcc: evil@example.org");
  const QByteArray text = MailMessageText(m, QStringLiteral("house@example.org"),
                                          {QStringLiteral("me@example.org"), QStringLiteral("you@example.org")},
                                          May1At(13, 35));
  const qsizetype end = text.indexOf("\r\n\r\n");
  ASSERT_GT(end, 0);
  QList<QByteArray> headers = text.left(end + 2).split('\n');
  headers.removeLast();
  QStringList names;
  for (const QByteArray& h : headers) {
    EXPECT_TRUE(h.endsWith('\r'));
    EXPECT_LE(h.size(), 79);
    if (!h.startsWith(' ')) names << QString::fromLatin1(h.left(h.indexOf(':')));
  }
  EXPECT_EQ(names, (QStringList{QStringLiteral("Date"), QStringLiteral("From"), QStringLiteral("To"),
                                QStringLiteral("Subject"), QStringLiteral("Message-ID"), QStringLiteral("MIME-Version"),
                                QStringLiteral("Content-Type"), QStringLiteral("Content-Transfer-Encoding")}));
  EXPECT_TRUE(text.contains("\r\nTo: me@example.org, you@example.org\r\n"));
  EXPECT_FALSE(text.contains("\nBcc:"));
  // The subject as encoded words that give it back; the body (with °C) in base64.
  const qsizetype s = text.indexOf("Subject: ");
  const QByteArray subject = text.mid(s + 9, text.indexOf("\r\nMessage-ID") - s - 9);
  EXPECT_EQ(DecodeWords(subject), AlertSubject(m));
  EXPECT_TRUE(text.contains("Content-Transfer-Encoding: base64"));
  EXPECT_EQ(QString::fromUtf8(QByteArray::fromBase64(text.mid(end + 4))), AlertBody(m));

  // Plain ASCII stays readable.
  TAlertMessage plain = Frost();
  plain.Event.Unit.clear();
  const QByteArray ascii = MailMessageText(plain, QStringLiteral("house@example.org"), {QStringLiteral("me@example.org")},
                                           May1At(13, 35));
  EXPECT_TRUE(ascii.contains("\r\nSubject: Haus am See: Cellar (T2) below 3: raised\r\n"));
  EXPECT_TRUE(ascii.contains("Content-Transfer-Encoding: 7bit\r\n\r\nHouse: Haus am See\r\nAlert: "));
  EXPECT_TRUE(ascii.endsWith("Page: https://example.org/house/tmp.html\r\n"));
  // The Message-ID is the message's own name, the same at every attempt; one without a
  // name (or a name that is not one) gets a fresh one.
  EXPECT_TRUE(ascii.contains("\r\nMessage-ID: <tarnhof.0123456789abcdef0123456789abcdef@example.org>\r\n"));
  EXPECT_TRUE(MailMessageText(plain, QStringLiteral("house@example.org"), {QStringLiteral("me@example.org")}, May1At(13, 36))
                  .contains("<tarnhof.0123456789abcdef0123456789abcdef@example.org>"));
  plain.Uid = QStringLiteral("x>\r\nBcc: evil@example.org");
  const QByteArray named = MailMessageText(plain, QStringLiteral("house@example.org"), {QStringLiteral("me@example.org")},
                                           May1At(13, 35));
  EXPECT_FALSE(named.contains("evil"));
  EXPECT_TRUE(QString::fromLatin1(named).contains(
      QRegularExpression(QStringLiteral(R"(\r\nMessage-ID: <tarnhof\.[0-9a-f]{32}@example\.org>\r\n)"))))
      << named.toStdString();
}

TEST(AlertTexts, AUrlIsShownWithoutItsUserPartAndQuery) {
  const struct {
    const char* url;
    const char* shown;
  } cases[] = {
      {"https://anna:Pw-77@ntfy.example.org/house?auth=Tk-123&x=1#frag", "https://***@ntfy.example.org/house?***"},
      {"http://ntfy.example.org:8080/house", "http://ntfy.example.org:8080/house"},
      {"https://gotify.example.org/message?token=AbCdEf", "https://gotify.example.org/message?***"},
      {"not a url", "(url not shown)"},
      {"", "(url not shown)"},
  };
  for (const auto& c : cases) EXPECT_EQ(MaskUrl(QString::fromUtf8(c.url)), QString::fromUtf8(c.shown)) << c.url;

  const QString url = QStringLiteral("https://anna:P%40ss-77@ntfy.example.org/house?auth=Tk-123");
  const QString said = QStringLiteral("cannot post to https://anna:P%40ss-77@ntfy.example.org/house?auth=Tk-123 "
                                      "(user anna:P@ss-77, token Tk-123, password P@ss-77)");
  const QString masked = MaskSecrets(said, UrlSecrets(url));
  for (const char* secret : {"P%40ss-77", "P@ss-77", "Tk-123", "anna:"}) EXPECT_FALSE(masked.contains(QString::fromLatin1(secret))) << masked;
  EXPECT_TRUE(masked.contains(QStringLiteral("ntfy.example.org/house")));
}

TEST(AlertTexts, TheMailAndWebhookSectionsAreReadWithWhatCannotBeUsedSaid) {
  const auto lookup = [](QMap<QString, QString> values) {
    return [values](const QString& name) { return values.value(name); };
  };
  QStringList problems;
  const TMailSettings mail = ReadMailSettings(
      lookup({{QStringLiteral("host"), QStringLiteral("smtp.example.org:587")},
              {QStringLiteral("tls"), QStringLiteral("require")},
              {QStringLiteral("from"), QStringLiteral("house@example.org")},
              {QStringLiteral("to"), QStringLiteral("me@example.org, you@example.org;bad address,<x@y.z>")}}),
      &problems);
  EXPECT_EQ(mail.Host, QStringLiteral("smtp.example.org:587"));
  EXPECT_EQ(mail.Tls, TMailTls::Require);
  EXPECT_EQ(mail.To, (QStringList{QStringLiteral("me@example.org"), QStringLiteral("you@example.org")}));
  EXPECT_EQ(problems.size(), 3) << problems.join(QLatin1Char('\n'));  // "bad", "address", "<x@y.z>"
  EXPECT_EQ(mail.Describe(), QStringLiteral("mail to me@example.org, you@example.org via smtp.example.org:587"));

  problems.clear();
  EXPECT_FALSE(ReadMailSettings(lookup({{QStringLiteral("host"), QStringLiteral("smtp.example.org")},
                                        {QStringLiteral("from"), QStringLiteral("house")},
                                        {QStringLiteral("to"), QStringLiteral("me@example.org")}}),
                                &problems)
                   .Configured());
  EXPECT_EQ(problems.size(), 1);
  EXPECT_FALSE(ReadMailSettings(lookup({})).Configured());
  EXPECT_EQ(ReadMailSettings(lookup({{QStringLiteral("host"), QStringLiteral("h")},
                                     {QStringLiteral("tls"), QStringLiteral("yes")},
                                     {QStringLiteral("from"), QStringLiteral("a@b")},
                                     {QStringLiteral("to"), QStringLiteral("c@d")}}))
                .Tls,
            TMailTls::Require);

  problems.clear();
  const TWebhookSettings hook = ReadWebhookSettings(
      lookup({{QStringLiteral("url"), QStringLiteral("https://ntfy.example.org/house")}, {QStringLiteral("format"), QStringLiteral("Text")}}),
      &problems);
  EXPECT_TRUE(problems.isEmpty());
  EXPECT_EQ(hook.Format, TWebhookSettings::TFormat::Text);
  const TWebhookSettings ftp = ReadWebhookSettings(
      lookup({{QStringLiteral("url"), QStringLiteral("ftp://anna:Pw-77@example.org/x?token=Tk-123")}}), &problems);
  EXPECT_FALSE(ftp.Configured());
  ASSERT_EQ(problems.size(), 1);
  EXPECT_FALSE(problems[0].contains(QStringLiteral("Pw-77")));
  EXPECT_FALSE(problems[0].contains(QStringLiteral("Tk-123")));
  EXPECT_TRUE(problems[0].contains(QStringLiteral("ftp://***@example.org/x?***"))) << problems[0];
}

TEST(AlertTexts, TheTraceLineOfEachEvent) {
  TAlertEvent e = Frost().Event;
  EXPECT_EQ(AlertEventText(e), QStringLiteral("alert raised: Cellar (T2) below 3 (2.5 °C, limit 3 °C, since 2024-05-01 13:05)"));
  e.State = TAlertState::Cleared;
  e.Value = QStringLiteral("4.5");
  EXPECT_EQ(AlertEventText(e), QStringLiteral("alert cleared: Cellar (T2) below 3 (4.5 °C)"));
  e.State = TAlertState::Reminder;
  EXPECT_EQ(AlertEventText(e), QStringLiteral("alert still raised: Cellar (T2) below 3 (4.5 °C, since 2024-05-01 13:05)"));
}

}  // namespace
