import { Component, type ReactNode } from 'react';
import { ENTER_HINT, GoButton } from './buttons';

export interface FailSafeProps {
  /** A new value tries the children again. */
  resetKey: unknown;
  /** What is shown in place of children that failed to draw. */
  fallback: ReactNode;
  onFailure?: () => void;
  children?: ReactNode;
}

interface FailSafeState {
  failed: boolean;
  resetKey: unknown;
}

/** Shows `fallback` in place of children that throw while they draw, so the panel never goes blank. */
export class FailSafe extends Component<FailSafeProps, FailSafeState> {
  state: FailSafeState = { failed: false, resetKey: this.props.resetKey };

  static getDerivedStateFromError(): Partial<FailSafeState> {
    return { failed: true };
  }

  static getDerivedStateFromProps(props: FailSafeProps, state: FailSafeState): Partial<FailSafeState> | null {
    return props.resetKey === state.resetKey ? null : { failed: false, resetKey: props.resetKey };
  }

  componentDidCatch(): void {
    this.props.onFailure?.();
  }

  render(): ReactNode {
    return this.state.failed ? this.props.fallback : this.props.children;
  }
}

/** The short view shown when another view could not be drawn. */
export function FailureView({ onBack }: { onBack: () => void }) {
  return (
    <div className="view-enter view-stack">
      <div className="m-hero">
        <span className="m-hero-cap">Something went wrong showing this view.</span>
      </div>
      <div className="m-acts">
        <GoButton label="Back to start" hint={ENTER_HINT} onClick={onBack} />
      </div>
    </div>
  );
}
