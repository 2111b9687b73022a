#include "app/run_model.h"

RunModel::RunModel(QObject* parent) : QObject(parent) {
  run_.Session().SetListener(&relay_);
  editScore_.setSingleShot(true);
  editScore_.setInterval(kEditScorePauseMilliseconds);
  connect(&editScore_, &QTimer::timeout, this, [this] { run_.Session().ScoreEditsPaused(); });
}

RunModel::~RunModel() { run_.Session().SetListener(nullptr); }

void RunModel::Relay::NetworkEdited() {
  model_.editScore_.start();
  emit model_.NetworkEdited();
}
