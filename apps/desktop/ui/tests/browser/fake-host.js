// Injected before the page runs, like the desktop program injects qwebchannel.js: a
// QWebChannel whose object "host" speaks the program's wire (invoke, reply, event). The
// test drives it through window.__host.
(() => {
  const replies = [];
  const events = [];
  const state = {
    calls: [],
    auto: {},
    violations: [],
    reply(id, ok, value) {
      const call = state.calls.find((c) => c.id === id);
      if (call) call.answered = true;
      const json = JSON.stringify(value === undefined ? null : value);
      for (const handler of replies) handler(id, ok, json);
    },
    answer(command, value) {
      const call = state.calls.find((c) => c.command === command && !c.answered);
      if (!call) throw new Error(`no open call of ${command}`);
      call.answered = true;
      state.reply(call.id, true, value);
    },
    emit(name, payload) {
      const json = JSON.stringify(payload === undefined ? null : payload);
      for (const handler of events) handler(name, json);
    },
    count(command) {
      return state.calls.filter((c) => c.command === command).length;
    },
    last(command) {
      return [...state.calls].reverse().find((c) => c.command === command);
    },
  };
  window.__host = state;
  document.addEventListener('securitypolicyviolation', (e) => {
    state.violations.push(`${e.violatedDirective} ${e.blockedURI}`);
  });

  const host = {
    invoke(id, command, argsJson) {
      const call = { id, command, args: JSON.parse(argsJson), answered: false };
      state.calls.push(call);
      if (Object.prototype.hasOwnProperty.call(state.auto, command)) {
        call.answered = true;
        const value = state.auto[command];
        setTimeout(() => state.reply(id, true, value), 0);
      }
    },
    reply: { connect: (handler) => replies.push(handler) },
    event: { connect: (handler) => events.push(handler) },
  };
  window.qt = { webChannelTransport: { send() {}, onmessage: null } };
  window.QWebChannel = function QWebChannel(transport, ready) {
    setTimeout(() => ready({ objects: { host } }), 0);
  };
})();
