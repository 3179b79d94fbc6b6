#pragma once

#include <QByteArray>
#include <QString>
#include <functional>

class ISettingsStore;

// Looks up an attribute of the configuration's section tag by name; empty when the
// attribute is missing (TXmlTag::Attribute fits).
using TAttributeLookup = std::function<QString(const QString& name)>;

// Asks the operator for a value in a modal input box with the given caption, an empty
// edit field, OK and Cancel. hideTyping: the field must not show what is typed (the
// password). Returns the text typed, or empty on Cancel or close. The value must not
// be echoed, logged or kept by the asker.
using TAskOperator = std::function<QString(const QString& caption, bool hideTyping)>;

// The fallback that means "ask the operator".
inline constexpr const char* kInputFromDialog = "InputFromDialog";

// Obtains the credential `name` (e.g. "user", "pw"):
//   1. the attribute `name` of the section, when it is not empty;
//   2. else the value stored under `name` for this machine (DecodeWithTag);
//   3. else `fallback`, unless it is kInputFromDialog;
//   4. else the operator's answer to "Input <name>:" (hidden typing for "pw"); no
//      asker, Cancel or an empty answer give the empty text.
// A non-empty value that did not come from the store is stored anew, encoded with the
// tag, so it is there next time; a value read from the store is not written again.
// A failed store is shown as a timed message naming the setting (never its value);
// the value is returned all the same. machineTag: MachineTag of this machine, worked
// out just before the call.
QString ObtainSetting(const TAttributeLookup& section, const QString& name,
                      const QString& fallback, ISettingsStore& store,
                      const QByteArray& machineTag, const TAskOperator& ask);

// ObtainSetting with the fallback kInputFromDialog.
QString ObtainSettingOrAsk(const TAttributeLookup& section, const QString& name,
                           ISettingsStore& store, const QByteArray& machineTag,
                           const TAskOperator& ask);

// The caption of the input box for a setting: "Input " + name + ":".
QString InputCaption(const QString& name);
