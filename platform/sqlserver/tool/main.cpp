#include <QCoreApplication>
#include <cstdio>

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  std::fputs("tlsqlserver: ingen kommandoer ennå\n", stderr);
  return argc > 1 ? 2 : 0;
}
