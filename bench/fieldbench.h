// The field logger's figures: "kt-bench field" (how many polls a second kt-sensor log gets out of a
// line of ten sensors against what the wire allows, its processor time per poll beside mbpoll's,
// and what a silent sensor costs a sweep) and "kt-bench field-soak" (a long run feeding an MQTT
// broker that is restarted twice).
#pragma once

namespace fieldbench {

int run(int argc, char *argv[]);
int soak(int argc, char *argv[]);

} // namespace fieldbench
