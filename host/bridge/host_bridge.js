// window.__VESMORO_HOST__: the page's side of the host bridge, injected by the
// host into its own top frame before any page script runs.
(function () {
  "use strict";
  if (window.top !== window || window.location.origin !== "vesmoro-app://app") return;
  if (Object.prototype.hasOwnProperty.call(window, "__VESMORO_HOST__")) return;

  var TOKEN = "%VESMORO_BRIDGE_TOKEN%";
  /*%QWEBCHANNEL_JS%*/

  // This document's own id. A reload keeps the transport but starts call and
  // channel ids again at 1: whatever the host still sends for the document
  // before (late replies, shortcut presses) names that one and is dropped here.
  var PAGE = (function () {
    var words = new Uint32Array(4);
    crypto.getRandomValues(words);
    return Array.prototype.map.call(words, function (w) { return w.toString(16); }).join("-");
  })();

  var pending = new Map();
  var channels = new Map();
  var listeners = new Map();
  var nextCall = 1;
  var nextChannel = 1;
  var host = null;
  var queued = [];

  // Byte arrays travel as JSON arrays of integers.
  function replacer(key, value) {
    if (value instanceof ArrayBuffer) return Array.from(new Uint8Array(value));
    if (ArrayBuffer.isView(value)) return Array.from(new Uint8Array(value.buffer, value.byteOffset, value.byteLength));
    return value;
  }

  function connect() {
    var transport = window.qt && window.qt.webChannelTransport;
    if (!transport) {
      setTimeout(connect, 5);
      return;
    }
    new QWebChannel(transport, function (channel) {
      host = channel.objects.vesmoroBridge;
      host.replied.connect(function (page, id, ok, json) {
        if (page !== PAGE) return;
        var call = pending.get(id);
        if (!call) return;
        pending.delete(id);
        var value = JSON.parse(json);
        if (ok) call.resolve(value);
        else call.reject(value);
      });
      host.channelMessage.connect(function (page, id, json) {
        if (page !== PAGE) return;
        var handler = channels.get(id);
        if (handler) handler(JSON.parse(json));
      });
      queued.splice(0).forEach(function (send) { send(); });
    });
  }

  function invoke(command, args) {
    return new Promise(function (resolve, reject) {
      var json;
      try {
        json = JSON.stringify(args === undefined || args === null ? {} : args, replacer);
      } catch (error) {
        reject(String(error));
        return;
      }
      var id = nextCall++;
      pending.set(id, { resolve: resolve, reject: reject });
      var send = function () { host.invoke(TOKEN, PAGE, id, String(command), json); };
      if (host) send();
      else queued.push(send);
    });
  }

  function channel(onMessage) {
    var id = nextChannel++;
    channels.set(id, onMessage);
    return Object.freeze({
      id: id,
      close: function () { channels.delete(id); },
      toJSON: function () { return "__CHANNEL__:" + id; },
    });
  }

  // A listener receives { event, id, payload }.
  function listen(event, handler) {
    var ch = channel(handler);
    return invoke("plugin:event|listen", { event: event, target: { kind: "Any" }, handler: ch }).then(
      function (id) { listeners.set(id, ch); return id; },
      function (error) { ch.close(); throw error; });
  }

  function unlisten(event, id) {
    var ch = listeners.get(id);
    if (ch) {
      ch.close();
      listeners.delete(id);
    }
    return invoke("plugin:event|unlisten", { event: event, eventId: id });
  }

  Object.defineProperty(window, "__VESMORO_HOST__", {
    value: Object.freeze({ invoke: invoke, listen: listen, unlisten: unlisten, channel: channel }),
    enumerable: false,
    configurable: false,
    writable: false,
  });
  connect();
})();
