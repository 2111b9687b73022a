// The Web Worker that learns the page's long batches: a second instance of the run's module that
// takes a job, learns it a few milliseconds at a time and gives way to its event loop between
// the slices, so that "Zrušit" gets through, and hands the events back as they come. The map of
// many runs starts a pool of them, each making one run of the map at a time in a session of its
// own, as tavomove-train makes it.
import { FromWorker, LoadModule, MapJob, PageMapJob, PageWorker, TavoModule, ToWorker } from './module';

// A slice short enough for a stop to come quickly, long enough to keep the overhead small.
const kSliceMilliseconds = 12;

const scope = self as unknown as {
  postMessage(message: FromWorker, transfer?: Transferable[]): void;
  onmessage: ((event: MessageEvent<ToWorker>) => void) | null;
  location: Location;
};

let worker: PageWorker | null = null;
let tavo: TavoModule | null = null;
// The map's run under way, and its number.
let mapJob: PageMapJob | null = null;
let mapRun = -1;
const waiting: ToWorker[] = [];
let going = false;

// Gives way to the event loop: a message posted to ourselves runs after those already queued.
const channel = new MessageChannel();
channel.port1.onmessage = () => Learn();
const mapChannel = new MessageChannel();
mapChannel.port1.onmessage = () => LearnMap();

function Post(message: FromWorker): void {
  if (message.type === 'events') {
    scope.postMessage(message, [message.events.buffer]);
  } else if (message.type === 'mapEnded') {
    scope.postMessage(message, [message.curve.buffer]);
  } else {
    scope.postMessage(message);
  }
}

function Learn(): void {
  if (!worker || !going) return;
  let more = false;
  try {
    more = worker.advance(kSliceMilliseconds);
  } catch (e) {
    going = false;
    Post({ type: 'failed', message: String(e) });
    return;
  }
  Post({ type: 'events', events: worker.takeEvents(), going: more });
  going = more;
  if (more) channel.port2.postMessage(null);
}

function BeginMap(job: MapJob): void {
  mapJob?.delete();
  mapJob = new tavo!.PageMapJob();
  mapRun = job.run;
  const refusal = mapJob.begin(job.topology, job.rate, job.momentum, job.seed, job.examples, job.every);
  if (refusal) {
    Post({ type: 'mapFailed', run: job.run, message: refusal });
    mapJob.delete();
    mapJob = null;
    return;
  }
  LearnMap();
}

function LearnMap(): void {
  if (!mapJob) return;
  let more = false;
  try {
    more = mapJob.advance(kSliceMilliseconds);
  } catch (e) {
    Post({ type: 'mapFailed', run: mapRun, message: String(e) });
    mapJob.delete();
    mapJob = null;
    return;
  }
  if (more) {
    mapChannel.port2.postMessage(null);
    return;
  }
  Post({ type: 'mapEnded', run: mapRun, curve: mapJob.curve(), stopped: mapJob.stopped(), learned: mapJob.learned() });
  mapJob.delete();
  mapJob = null;
}

function Handle(message: ToWorker): void {
  if (message.type === 'module') {
    Load(message.wasm);
    return;
  }
  if (!worker) {
    waiting.push(message);
    return;
  }
  if (message.type === 'map') {
    BeginMap(message.job);
    return;
  }
  if (message.type === 'mapStop') {
    mapJob?.stop();
    return;
  }
  if (message.type === 'stop') {
    worker.stop();
    return;
  }
  const refusal = worker.begin(message.job);
  if (refusal) {
    Post({ type: 'failed', message: refusal });
    return;
  }
  going = true;
  Learn();
}

scope.onmessage = (event) => Handle(event.data);

function Load(wasm?: Uint8Array): void {
  LoadModule(scope.location.href, wasm).then(
    (module) => {
      tavo = module;
      worker = new module.PageWorker();
      Post({ type: 'ready' });
      for (const message of waiting.splice(0)) Handle(message);
    },
    (e) => Post({ type: 'failed', message: String(e) }),
  );
}

// The site's worker loads the module from beside it; the single file's waits for the page to
// hand it the module's bytes, since a worker made from a Blob has no file beside it.
if (!TAVO_SINGLE_FILE) Load();
