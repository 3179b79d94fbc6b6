// The normal build's run of a fuzz target: every file of its corpus (the seeds and the
// inputs of every fault found) goes through the target once, under the address and
// undefined-behaviour sanitizers. A broken property aborts the test program.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "fuzz_check.h"

namespace {

TEST(TARNHOF_FUZZ_SUITE, EveryCorpusFileKeepsTheProperties) {
  const QDir corpus(QStringLiteral(TARNHOF_FUZZ_CORPUS));
  const QStringList names = corpus.entryList(QDir::Files, QDir::Name);
  ASSERT_FALSE(names.isEmpty()) << "no seeds in " << TARNHOF_FUZZ_CORPUS;
  for (const QString& name : names) {
    QFile file(corpus.filePath(name));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
    const QByteArray input = file.readAll();
    SCOPED_TRACE(name.toStdString());
    LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(input.constData()),
                           std::size_t(input.size()));
  }
}

}  // namespace
