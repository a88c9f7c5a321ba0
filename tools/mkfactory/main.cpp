#include <QCoreApplication>
#include <QTextStream>

#include "tools/mkfactory/factorydata.h"

// mkfactory <folder>: writes the factory data into <folder>.
int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (argc != 2) {
    QTextStream(stderr) << "usage: mkfactory <folder>\n";
    return 2;
  }
  return FactoryData::CreateAll(QString::fromLocal8Bit(argv[1])) ? 0 : 1;
}
