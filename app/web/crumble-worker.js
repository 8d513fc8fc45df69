// A headless game in a worker, for a page that plays a tower on its own
// beside the one on screen (the workshop's proof). The page hands over the
// program's script name, its arguments, its compiled module and its packed
// content; what the game prints goes back as it comes, its exit status last.
self.onmessage = (e) => {
  const {program, args, wasm, data} = e.data;
  self.onmessage = null;  // one game a worker
  const fail = (why) => postMessage({out: `crumble: ${why}\n`, exit: -1});
  self.Module = {
    arguments: args,
    print: (text) => postMessage({out: text + "\n"}),
    printErr: () => {},
    getPreloadedPackage: () => data,
    instantiateWasm: (imports, done) => {
      WebAssembly.instantiate(wasm, imports).then((instance) => done(instance, wasm),
                                                   (err) => fail(`the program would not start: ${err}`));
      return {};
    },
    onExit: (status) => postMessage({exit: status}),
    onAbort: (what) => fail(`the program stopped: ${what}`),
  };
  importScripts(program);
};
