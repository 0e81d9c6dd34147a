// The link and the battle: connecting, incoming messages, firing, win and loss. (being written)
#include "ui/form1.h"

void Form1::cmdConnect_Click() {}
void Form1::cmdDisconnect_Click() {}
void Form1::ws_DataArrival(const std::vector<std::string>&) {}
void Form1::handleMessage(const std::string&) {}
void Form1::pctHim_MouseDown(int, int, float, float) {}
void Form1::vistrel(int, int) {}
void Form1::Win() {}
void Form1::Lose() {}
